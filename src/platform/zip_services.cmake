# Streams, forks, Finder information and compression used by the zip classes.
set(PLATFORM_ZIP_SOURCES
  SaturatingMath.h
)
