# The compression component over zlib.
set(PLATFORM_COMPRESSION_SOURCES
)
