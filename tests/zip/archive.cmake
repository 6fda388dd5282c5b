# Tests of the archive classes: vantorel_add_test(...) calls.
