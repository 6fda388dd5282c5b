# Tests of the compression component.
vantorel_add_test(test_ZStream SOURCES test_ZStream.cpp LIBS vantorel_platform_zip)
