/*
 * Gives the abstract interface its out-of-line destructor, through which implementations are
 * deleted.
 */
#include "src/core/app/xsl_transform.h"

namespace lumetra {

XslTransform::~XslTransform() = default;

}  // namespace lumetra
