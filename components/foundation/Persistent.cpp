#include "Persistent.h"

#include "Exception.h"
#include "NyFormat.h"

void TPersistent::Assign(const TPersistent& source)
{
    throw EConvertError(Format("Cannot assign a %s to a %s", {source.ClassName(), ClassName()}));
}
