// Seams of the terrain, land-use and decoration operations that the tile build calls
// before their owners build them; none is left.
