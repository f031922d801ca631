// Compiled once per layer to make that layer's precompiled header.
