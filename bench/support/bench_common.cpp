// The anchor of the benchmark programs' shared precompiled header; it holds no code of its own.
