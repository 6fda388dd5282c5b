# Streams, forks, Finder information and compression used by the zip classes.
set(PLATFORM_ZIP_SOURCES
  SaturatingMath.h
  AppleDouble.h AppleDouble.cpp
  CatalogInfo.h CatalogInfo.cpp
  Crc16.h Crc16.cpp
  FileManagerCodes.h FileManagerCodes.cpp
  FinderInfo.h FinderInfo.cpp
  LocalTime.h LocalTime.cpp
  MacRoman.h
  MacTextEncoding.h MacTextEncoding.cpp
  ResourceForkInput.h ResourceForkInput.cpp
  ResourceForkOutput.h ResourceForkOutput.cpp
  TypeCreatorMap.h TypeCreatorMap.cpp
)
