# Tests of the compression component.
