// Links the branding tests' driver plugin (branding_driver.cpp) into the program built for those
// tests, so that Qt finds it among its static plugins.
#include <QtPlugin>

Q_IMPORT_PLUGIN(BrandingDriverPlugin)
