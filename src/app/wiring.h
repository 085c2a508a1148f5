// The program's wiring of the features into the floor's loops: the bus kind table,
// the Hub's phone handlers and the hook lists of the bus, the game watch and the Hub
// client. Done once at start-up, before any loop starts; a second call does nothing.
#pragma once
namespace ov::app {
void wireFeatures();
// The operations shared game content takes from the modules above it (its tests call
// it too).
void wireContent();
}  // namespace ov::app
