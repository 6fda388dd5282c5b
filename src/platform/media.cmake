# Pictures and sounds of the resources folder, and sound playback.
set(PLATFORM_MEDIA_SOURCES
)
set(PLATFORM_MEDIA_LIBS
)
