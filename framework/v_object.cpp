// The root object: the empty Serialize and the Destroy that ends every object.
#include "framework/v_object.h"

int32_t V_Object::Serialize(V_Stream&)
{
    return 0;
}

void V_Object::Destroy()
{
    // Every program object comes from NewObject, so its storage is a global-memory block.
    this->~V_Object();
    GlobalFree(this);
}
