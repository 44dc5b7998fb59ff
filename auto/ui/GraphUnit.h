#pragma once
// The GRAPH unit of the scripts: drawing in the paint window.
#include <functional>

namespace elx {

namespace pas {
class TPasEngine;
}

class TPaintForm;

// Registers the GRAPH procedures on `engine`; `paintWindow` gives the paint window when a
// script first draws (it must outlive the engine's runs).
void RegisterGraphUnit(pas::TPasEngine& engine, std::function<TPaintForm&()> paintWindow);

}  // namespace elx
