# Pictures and sounds of the resources folder, and sound playback.
# Sounds are decoded with libsndfile and played through ALSA.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTOREL_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VANTOREL_ALSA REQUIRED IMPORTED_TARGET alsa)

set(PLATFORM_MEDIA_SOURCES
  ResourcesFolder.h
  ResourcesFolder.cpp
  Picture.h
  Picture.cpp
  Sound.h
  Sound.cpp
  SoundOutput.h
  SoundOutput.cpp
  AlsaSoundOutput.h
  AlsaSoundOutput.cpp
)
set(PLATFORM_MEDIA_LIBS
  PkgConfig::VANTOREL_SNDFILE
  PkgConfig::VANTOREL_ALSA
)
