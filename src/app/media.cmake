# The accessors of the packaged pictures and sounds.
set(APP_MEDIA_SOURCES
  Pictures.h
  Pictures.cpp
  Sounds.h
  Sounds.cpp
)
