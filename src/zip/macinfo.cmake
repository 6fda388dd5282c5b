# MacBinary, Macintosh information, extra fields, fork streams.
set(ZIP_MACINFO_SOURCES
  SeqDataInputStream.h
  SeqDataOutputStream.h
  FileReader.h FileReader.cpp
  FileWriter.h FileWriter.cpp
  RsrcForkReader.h RsrcForkReader.cpp
  RsrcForkWriter.h RsrcForkWriter.cpp
  ZipExtraField.h ZipExtraField.cpp
  MacBinaryHeader.h MacBinaryHeader.cpp
  MacFileInformation.h MacFileInformation.cpp
)
