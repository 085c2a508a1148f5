// Placeholder unit for a module that has no code yet.
