# Tests of MacBinary, Macintosh information, extra fields, streams.
