/*
 * Defines the XML option defaults as shared constants.
 */
#include "infra/xml/xmloptions.h"

constinit const XmlEntityTable g_xmlEntityTable;
// Not constinit, so other static initialisers may run before it.
const XmlParseOptions g_xmlParseOptions;
constinit const XmlWriteOptions g_xmlWriteOptions;
