# Tests of the platform zip_services library.
vantorel_add_test(test_PlatformZipServices
  SOURCES
    test_AppleDouble.cpp
    test_CatalogInfo.cpp
    test_Crc16.cpp
    test_FinderInfo.cpp
    test_LocalTime.cpp
    test_MacTextEncoding.cpp
    test_ResourceForkOutput.cpp
    test_TypeCreatorMap.cpp
  LIBS vantorel_platform_zip)
