/*
 * On GTK 3, hangs an ArrowsData record on the arrows' widget and has GTK build that widget's
 * accessible from a custom container type, which makes two button children out of the record. An
 * action on a child finds the record again through the widget and calls its Turn. The widget owns
 * the record, so a child watches the widget through a weak pointer and reports itself defunct once
 * that is null. Both the type and the record must be in place before the widget's accessible is
 * first made. Without GTK 3 the two public functions do nothing.
 */
#include "accessible.h"

#include <string>
#include <utility>

#ifdef __WXGTK3__
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace {

// What the arrows' window carries for its accessible objects.
struct ArrowsData {
  std::string Name;
  // Index 0 is the upper arrow and 1 the lower, the same order as the children in
  // PalometArrowsAccessible and their index in the parent.
  std::string ArrowNames[2];
  std::function<void(bool up)> Turn;
};

const char* const ARROWS_KEY = "palomet-arrows";

// Null for a window that is gone and for one that ExposeArrows never saw; callers tell an arrows'
// window from others of its class by this.
ArrowsData* DataOf(GtkWidget* widget) {
  return widget == nullptr
             ? nullptr
             : static_cast<ArrowsData*>(g_object_get_data(G_OBJECT(widget), ARROWS_KEY));
}

} // namespace

// GObject types in the toolkit's own C fashion: an arrow, and the window
// that holds two of them.
extern "C" {

// The parent instance must come first: GObject treats a pointer to this struct as a pointer to an
// AtkObject.
struct PalometArrow {
  AtkObject Parent;
  GtkWidget* Arrows; // not owned: the arrows' window outlives its accessibles
  gboolean Up;
};
struct PalometArrowClass {
  AtkObjectClass ParentClass;
};

struct PalometArrowsAccessible {
  GtkContainerAccessible Parent;
  // Both null in a plain container, both set in one that stands for arrows, so testing the first
  // is enough.
  AtkObject* Arrow[2];
};
struct PalometArrowsAccessibleClass {
  GtkContainerAccessibleClass ParentClass;
};

static void palomet_arrow_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(PalometArrow, palomet_arrow, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, palomet_arrow_action_init))
G_DEFINE_TYPE(PalometArrowsAccessible, palomet_arrows_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)

static PalometArrow* ArrowOf(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, palomet_arrow_get_type(), PalometArrow);
}

// GTK's sensitivity takes in the ancestors, so arrows in a disabled panel count as unusable too.
static gboolean ArrowUsable(PalometArrow* arrow) {
  return arrow->Arrows != nullptr && gtk_widget_is_sensitive(arrow->Arrows);
}

static gint palomet_arrow_index_in_parent(AtkObject* object) {
  return ArrowOf(object)->Up ? 0 : 1;
}

// The parent class hands over a new reference to the set, which passes on to the caller after the
// states are added.
static AtkStateSet* palomet_arrow_ref_state_set(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(palomet_arrow_parent_class)->ref_state_set(object);
  PalometArrow* arrow = ArrowOf(object);
  if (arrow->Arrows == nullptr) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  if (ArrowUsable(arrow)) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (gtk_widget_get_visible(arrow->Arrows)) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  }
  // Visible is the widget's own flag, mapped means actually on display: arrows inside a hidden
  // parent are VISIBLE but not SHOWING.
  if (gtk_widget_get_mapped(arrow->Arrows)) {
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  return states;
}

static void palomet_arrow_init(PalometArrow* arrow) {
  // Null until the container's initialize fills it in; an arrow made any other way reads as
  // defunct.
  arrow->Arrows = nullptr;
  arrow->Up = TRUE;
}

static void palomet_arrow_class_init(PalometArrowClass* klass) {
  AtkObjectClass* object = ATK_OBJECT_CLASS(klass);
  object->get_index_in_parent = palomet_arrow_index_in_parent;
  object->ref_state_set = palomet_arrow_ref_state_set;
}

static gint palomet_arrow_n_actions(AtkAction* /*action*/) {
  return 1;
}

static gboolean palomet_arrow_do_action(AtkAction* action, gint index) {
  PalometArrow* arrow = ArrowOf(action);
  ArrowsData* data = DataOf(arrow->Arrows);
  // FALSE tells the reader that nothing was pressed: only action 0 exists, and the window may have
  // gone or been disabled since the reader last looked.
  if (index != 0 || data == nullptr || !ArrowUsable(arrow)) {
    return FALSE;
  }
  data->Turn(arrow->Up != FALSE);
  return TRUE;
}

static const gchar* palomet_arrow_action_name(AtkAction* /*action*/, gint index) {
  return index == 0 ? "click" : nullptr;
}

static void palomet_arrow_action_init(AtkActionIface* iface) {
  iface->get_n_actions = palomet_arrow_n_actions;
  iface->do_action = palomet_arrow_do_action;
  iface->get_name = palomet_arrow_action_name;
}

static PalometArrowsAccessible* ArrowsAccessibleOf(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, palomet_arrows_accessible_get_type(),
                                    PalometArrowsAccessible);
}

// GTK runs this when it makes the accessible, and the children are decided here once: a record
// attached later would not add them.
static void palomet_arrows_accessible_initialize(AtkObject* object, gpointer widget) {
  ATK_OBJECT_CLASS(palomet_arrows_accessible_parent_class)->initialize(object, widget);
  ArrowsData* data = DataOf(GTK_WIDGET(widget));
  if (data == nullptr) {
    return; // any other window of wx's kind: a plain container
  }
  atk_object_set_name(object, data->Name.c_str());
  PalometArrowsAccessible* self = ArrowsAccessibleOf(object);
  for (int i = 0; i < 2; ++i) {
    auto* arrow = ArrowOf(g_object_new(palomet_arrow_get_type(), nullptr));
    arrow->Arrows = GTK_WIDGET(widget);
    // The first pass makes the upper arrow with ArrowNames[0], the second the lower with
    // ArrowNames[1].
    arrow->Up = i == 0;
    // Forgets the window when it goes, before its accessibles may.
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&arrow->Arrows));
    AtkObject* child = ATK_OBJECT(arrow);
    atk_object_set_role(child, ATK_ROLE_PUSH_BUTTON);
    atk_object_set_name(child, data->ArrowNames[i].c_str());
    atk_object_set_parent(child, object);
    // Keeps the reference that g_object_new returned; no extra one is taken.
    self->Arrow[i] = child;
  }
}

static gint palomet_arrows_accessible_n_children(AtkObject* object) {
  if (ArrowsAccessibleOf(object)->Arrow[0] != nullptr) {
    return 2;
  }
  return ATK_OBJECT_CLASS(palomet_arrows_accessible_parent_class)->get_n_children(object);
}

static AtkObject* palomet_arrows_accessible_ref_child(AtkObject* object, gint index) {
  PalometArrowsAccessible* self = ArrowsAccessibleOf(object);
  if (self->Arrow[0] == nullptr) {
    return ATK_OBJECT_CLASS(palomet_arrows_accessible_parent_class)->ref_child(object, index);
  }
  if (index < 0 || index > 1) {
    return nullptr;
  }
  // ATK's callers release the child they get, so it needs a reference of its own.
  return ATK_OBJECT(g_object_ref(self->Arrow[index]));
}

static void palomet_arrows_accessible_finalize(GObject* object) {
  PalometArrowsAccessible* self = ArrowsAccessibleOf(object);
  for (AtkObject*& arrow : self->Arrow) {
    if (arrow != nullptr) {
      PalometArrow* a = ArrowOf(arrow);
      if (a->Arrows != nullptr) {
        // The registered address lies inside the arrow. It has to be withdrawn before the unref
        // below, or the widget's end would write null into freed memory.
        g_object_remove_weak_pointer(G_OBJECT(a->Arrows), reinterpret_cast<gpointer*>(&a->Arrows));
        a->Arrows = nullptr;
      }
      g_object_unref(arrow);
      arrow = nullptr;
    }
  }
  G_OBJECT_CLASS(palomet_arrows_accessible_parent_class)->finalize(object);
}

static void palomet_arrows_accessible_init(PalometArrowsAccessible* self) {
  self->Arrow[0] = nullptr;
  self->Arrow[1] = nullptr;
}

// Chaining up in each override keeps GTK's own container behaviour for windows without arrows,
// which share this type.
static void palomet_arrows_accessible_class_init(PalometArrowsAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = palomet_arrows_accessible_finalize;
  AtkObjectClass* object = ATK_OBJECT_CLASS(klass);
  object->initialize = palomet_arrows_accessible_initialize;
  object->get_n_children = palomet_arrows_accessible_n_children;
  object->ref_child = palomet_arrows_accessible_ref_child;
}

} // extern "C"

// Asking for the accessible creates it, so on an arrows' window this must not come before
// ExposeArrows.
void SetAccessibleName(wxWindow* control, const wxString& name) {
  atk_object_set_name(gtk_widget_get_accessible(control->GetHandle()), name.utf8_str());
}

void ExposeArrows(wxWindow* arrows, const wxString& name, const wxString& upName,
                  const wxString& downName, std::function<void(bool up)> turn) {
  GtkWidget* widget = arrows->GetHandle();
  // The arrows' window is of wx's own widget class, a container, whose
  // accessibles are plain containers; the type set here is one, unless
  // the window carries arrows. Set before the arrows' accessible is made.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(widget),
                                       palomet_arrows_accessible_get_type());
  auto* data = new ArrowsData{std::string(name.utf8_str()),
                              {std::string(upName.utf8_str()), std::string(downName.utf8_str())},
                              std::move(turn)};
  // The widget deletes the record when it goes or when a second call replaces it, and `turn` with
  // it; whatever `turn` captures must stay valid that long.
  g_object_set_data_full(G_OBJECT(widget), ARROWS_KEY, data,
                         [](gpointer p) { delete static_cast<ArrowsData*>(p); });
}

#else

void SetAccessibleName(wxWindow* /*control*/, const wxString& /*name*/) {}

// `turn` is dropped unused here.
void ExposeArrows(wxWindow* /*arrows*/, const wxString& /*name*/, const wxString& /*upName*/,
                  const wxString& /*downName*/, std::function<void(bool up)> /*turn*/) {}

#endif
