# Tests of MacBinary, Macintosh information, extra fields, streams.
vantorel_add_test(test_ZipMacInfo
  SOURCES
    test_FileReader.cpp
    test_FileWriter.cpp
    test_MacBinaryHeader.cpp
    test_MacFileInformation.cpp
    test_RsrcForkReader.cpp
    test_RsrcForkWriter.cpp
    test_ZipExtraField.cpp
  LIBS vantorel_zip)
