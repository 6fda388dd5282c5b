# Tests of the platform qt library.
