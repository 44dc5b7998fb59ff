#include "core/DocumentOps.h"

#include "core/Services.h"
#include "core/VXFObj.h"

namespace elx {

int EditObj(TVXObj&, bool) { return mrNone; }
int Edit(TVXObj& rec) { return EditObj(rec, false); }
int EditModal(TVXObj& rec) { return EditObj(rec, true); }
int Browse(TVXObj&) { return mrNone; }
std::string WindowCaption(TVXObj&) { return {}; }
bool CanClose(TVXObj&, TViewKind) { return true; }
bool Save(TVXObj&) { return false; }
bool SaveAs(TVXObj&) { return false; }
void Revert(TVXObj&) {}

}  // namespace elx
