/*
 * Creates the text table and then the image store, and deletes them in the reverse order.
 */
#include "ui/ScreenResources.h"

#include "text/TxtLoader.h"
#include "ui/ImageLoader.h"

namespace kmx
{
ScreenResources::ScreenResources()
{
    createTextTable();
    createImageStore();
}

ScreenResources::~ScreenResources()
{
    deleteImageStore();
    deleteTextTable();
}
}
