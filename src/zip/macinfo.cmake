# MacBinary, Macintosh information, extra fields, fork streams.
set(ZIP_MACINFO_SOURCES
)
