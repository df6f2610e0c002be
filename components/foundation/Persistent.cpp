/*
 * Refuses any source; classes that can copy settings override this.
 */
#include "Persistent.h"

#include "Exception.h"
#include "NyFormat.h"
#include "NyMessages.h"

void TPersistent::Assign(const TPersistent& source)
{
    throw EConvertError(Format(NyMessages::CannotAssign, { source.ClassName(), ClassName() }));
}
