# Tests of the platform media library.
