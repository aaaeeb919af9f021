// STUB: replaced by the module's implementation.
#include "model/model_file.h"

namespace tb {
size_t NthOccurrence(const std::string&, const std::string&, size_t, int32_t) { return std::string::npos; }
std::string SliceFromTo(const std::string&, const std::string&, const std::string&) { return {}; }
std::string NthLine(const std::string&, int32_t) { return {}; }
std::string NthToken(const std::string&, int32_t) { return {}; }
int32_t ParseInt(const std::string&) { return 0; }
float ParseReal(const std::string&) { return 0; }
ModelFile LoadModelFile(const char*) { return {}; }
bool ParseModelObject(const ModelFile&, int32_t, ModelObject&, ModelDiagnostic*) { return false; }
bool IsSmoothEdge(const ModelObject&, int32_t, int32_t, int32_t) { return false; }
}  // namespace tb
