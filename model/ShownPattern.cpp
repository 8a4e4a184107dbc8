#include "ShownPattern.h"

ShownPattern& ShownPattern::instance()
{
    static ShownPattern shown;
    return shown;
}

void ViewCubeChanged()
{
    emit ShownPattern::instance().changed();
}
