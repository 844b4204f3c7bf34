// The XML form of a task: element "Task" with its settings parts, list settings and run-time state.
#include "model/tasks/taskbase.h"
#include "model/tasks/tasklistsettings.h"

namespace {

// A settings part goes out when the task holds one.
template <class TPart>
void WriteTaskPartXml(const atomic_shared_ptr<TPart>& part, const XmlChildArgs& args)
{
    // Without a shared list there is nowhere to put the part, and the call does nothing.
    if (!args.pSharedList)
        return;
    // One load gives an owning pointer that is both tested and passed on. The list shares the part
    // with the task instead of copying it, and the part stays alive if the task takes a new one
    // meanwhile.
    if (std::shared_ptr<const TPart> pPart = part.load())
        args.pSharedList->push_back(std::move(pPart));
}

// Read into a copy that replaces the part only when it differs, so that an equal element keeps the part.
template <class TPart>
void ReadTaskPartXml(atomic_shared_ptr<TPart>& part, const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // A task that holds no such part does not get one from the document: the element is ignored.
    const std::shared_ptr<const TPart> pCurrent = part.load();
    if (!pCurrent || !pNode)
        return;
    // The copy starts from the current values, so whatever LoadFromXml does not set is kept.
    // Others that hold the current part never see it change while it is being read.
    auto pCopy = std::make_shared<TPart>(*pCurrent);
    pCopy->LoadFromXml(pNode, nContext);
    if (!pCopy->IsEqual(pCurrent.get()))
        part.store(std::move(pCopy));
}

}  // namespace

// Derived kinds call this first and then add their own entries. Each child is declared with a
// writer, a reader and a second writer. The second serves comparison: the settings name the same
// writer twice, so what is written is also what is compared.
void CTaskBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    using Self = CTaskBase;
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Path", m_strPath);
    // The folder is the server's own: never read back, never a change of its own.
    DeclareXmlString(pAttributes, u"WorkingDirectory", m_strWorkingDirectory, XML_WRITE_ONLY);
    DeclareXmlString(pAttributes, u"VisibleFields", m_strVisibleFields);
    DeclareXmlString(pAttributes, u"DefaultLanguage", m_strDefaultLanguage);
    // The handlers are members of this class and are cast to the common handler types. A new one
    // must keep the same form: writers const with the argument structure, readers not const with
    // node and context.
    DeclareXmlChild(pChildren, u"DialingSettings", static_cast<XmlChildWriter>(&Self::WriteDialingSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadDialingSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteDialingSettingsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"AppointmentSettings", static_cast<XmlChildWriter>(&Self::WriteAppointmentSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadAppointmentSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteAppointmentSettingsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"CallResultSettings", static_cast<XmlChildWriter>(&Self::WriteCallResultSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadCallResultSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteCallResultSettingsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"CallbackOptions", static_cast<XmlChildWriter>(&Self::WriteCallbackOptionsXml),
                    static_cast<XmlChildReader>(&Self::ReadCallbackOptionsXml),
                    static_cast<XmlChildWriter>(&Self::WriteCallbackOptionsXml), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"ListsSettings", static_cast<XmlChildWriter>(&Self::WriteListsSettingsXml),
                    static_cast<XmlChildReader>(&Self::ReadListsSettingsXml),
                    static_cast<XmlChildWriter>(&Self::WriteListsSettingsXml), XML_CHILD_SHARED);
    // Written, never read back, never compared.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&Self::WriteObjectStateXml),
                    static_cast<XmlChildReader>(&Self::ReadObjectStateXml),
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_SHARED);
}

void CTaskBase::WriteDialingSettingsXml(const XmlChildArgs& args) const
{
    WriteTaskPartXml(m_pDialingSettings, args);
}

void CTaskBase::WriteAppointmentSettingsXml(const XmlChildArgs& args) const
{
    WriteTaskPartXml(m_pAppointmentSettings, args);
}

void CTaskBase::WriteCallResultSettingsXml(const XmlChildArgs& args) const
{
    WriteTaskPartXml(m_pCallResultSettings, args);
}

void CTaskBase::WriteCallbackOptionsXml(const XmlChildArgs& args) const
{
    WriteTaskPartXml(m_pCallbackOptions, args);
}

void CTaskBase::WriteListsSettingsXml(const XmlChildArgs& args) const
{
    // The list settings have no part of their own to share, so a serializer is made around the
    // task for each call. Its constructor takes a task that can be changed, as reading needs it,
    // hence the const_cast. The plain pointer does not keep the task alive.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CTaskListSettingsSerializer>(const_cast<CTaskBase*>(this)));
}

void CTaskBase::WriteObjectStateXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    // GetTaskState is used directly, without the assertion of AccessTaskState: a task without such
    // a state simply writes no element.
    if (std::shared_ptr<CTaskSharedState> pState = GetTaskState())
        args.pSharedList->push_back(std::move(pState));
}

void CTaskBase::ReadDialingSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    ReadTaskPartXml(m_pDialingSettings, pNode, nContext);
}

void CTaskBase::ReadAppointmentSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    ReadTaskPartXml(m_pAppointmentSettings, pNode, nContext);
}

void CTaskBase::ReadCallResultSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    ReadTaskPartXml(m_pCallResultSettings, pNode, nContext);
}

void CTaskBase::ReadCallbackOptionsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    ReadTaskPartXml(m_pCallbackOptions, pNode, nContext);
}

void CTaskBase::ReadListsSettingsXml(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // The serializer works on this task itself; there is no copy and no test for equality as in
    // ReadTaskPartXml.
    CTaskListSettingsSerializer serializer(this);
    serializer.LoadFromXml(pNode, nContext);
}

// Empty on purpose: the child entry names a reader, but run-time values from a document must not
// replace those of the live state.
void CTaskBase::ReadObjectStateXml(const _tagXMLNode* /*pNode*/, UINT_PTR /*nContext*/) {}
