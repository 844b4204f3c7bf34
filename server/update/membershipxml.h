// The request templates of the API clients' membership, location and run-time state texts: "<%s id=\"-1\"><%s /></%s>"
// names the object's element, selects its Id attribute (the value is a placeholder) and one child.
#pragma once

#include <memory>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"

enum class ERequestTemplate {
    Agent = 0,
    InboundGroup = 1,
    CapiGroup = 2,
    CodingGroup = 3,
    Location = 4,
    // The run-time states of the periodic pushes; the three task kinds differ by their wrapper.
    AgentState = 5,
    SurveyTaskState = 6,
    VBScriptTaskState = 7,
    VxScriptTaskState = 8,
    ListState = 9,
    WebConnectionState = 10,
};

CString GetRequestTemplate(ERequestTemplate nTemplate);
// The object's element restricted to its Id and the template's child, in the template's wrapper if it
// has one.
CString ObjectToXmlWithRequestTemplate(ERequestTemplate nTemplate, std::shared_ptr<const CXmlSerializable> pObject);
