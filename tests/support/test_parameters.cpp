// Definitions that each design's generated units provide; the tests give their own.
