# Records, opening, entries, extraction, decoding, shared state, pairing.
set(ZIP_ARCHIVE_SOURCES
)
