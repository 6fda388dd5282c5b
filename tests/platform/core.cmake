# Tests of the platform core library.
