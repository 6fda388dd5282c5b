# Records, opening, entries, extraction, decoding, shared state, pairing.
set(ZIP_ARCHIVE_SOURCES
  ArchiveStream.h ArchiveStream.cpp
  ZipTextEncoding.h ZipTextEncoding.cpp
  ZipProgressNotifier.h
  ZipArchiveData.h ZipArchiveData.cpp
  ZipArchive.h ZipArchive.cpp
  ZipEntry.h ZipEntry.cpp ZipEntryDecoding.cpp ZipEntryExtraction.cpp
  ZipBinaryStreamReader.h ZipBinaryStreamReader.cpp
  ZipBinaryStreamWriter.h ZipBinaryStreamWriter.cpp
)
