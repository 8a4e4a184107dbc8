#pragma once

#include <QString>

// Shared text settings; fixed for the whole run.
inline const QString AppTitle = QStringLiteral("Codename: Vellmoor");
inline const QString AppVersion = QStringLiteral("v0.2 Testing-Alpha");
inline const QString HomePageURL = QStringLiteral("https://vellmoor.example.org/");
