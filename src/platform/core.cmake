set(PLATFORM_CORE_SOURCES
  SaturatingMath.h
  RuntimeExceptions.h
)
