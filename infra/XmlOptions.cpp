#include "infra/XmlOptions.h"

const XmlEntityTable g_xmlEntityTable;
const XmlParseOptions g_xmlParseOptions;
const XmlWriteOptions g_xmlWriteOptions;
