set(PLATFORM_QT_SOURCES
  SaturatingMath.h
)
