#pragma once

// What the 3D view draws (ViewCube) is written in a few places: the editor publishing its
// pattern, the sound mode's spectrum, the animation and the effects through the editor.
// Whoever follows the shown pattern (the network send) listens to this one signal instead of
// watching the buffer on a timer, so a change goes out at once and a still cube costs nothing.

#include <QObject>

class ShownPattern : public QObject
{
    Q_OBJECT
public:
    static ShownPattern& instance();

signals:
    void changed();
};

// Call after every write to ViewCube.
void ViewCubeChanged();
