# The compression component over zlib.
set(PLATFORM_COMPRESSION_SOURCES
  IStreamReader.h IStreamWriter.h
  ZStream.h ZStream.cpp
  Crc32.h Crc32.cpp
)
