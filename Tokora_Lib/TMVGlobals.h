// The product's process-wide objects; created by the product start, freed by its stop.
#pragma once

class ROvuraVovozav;

// The client root; null outside the product's run.
extern ROvuraVovozav* mvClient;
