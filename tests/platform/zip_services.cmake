# Tests of the platform zip_services library.
