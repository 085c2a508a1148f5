// The program's wiring of the features into the floor's loops: the bus kind table,
// the Hub's phone handlers and every hook a lower module declares. Done once at
// start-up, before any loop starts; a second call does nothing.
#pragma once
namespace ov::app {
void wireFeatures();
}  // namespace ov::app
