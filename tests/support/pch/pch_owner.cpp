// Owns the precompiled headers the test programs share; it tests nothing.
