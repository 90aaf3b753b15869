/*
 * Asks a Wayland compositor which globals it offers and reports whether a window decoration
 * manager is among them. The client library is loaded at run time, a private connection is opened,
 * and one round trip delivers the registry's events to onGlobal, which sets a flag owned by the
 * caller. A missing library or symbol, or a failed connection, gives false.
 */
#include "platform/qt/wayland_frame_probe.h"

#include <wayland-client-core.h>

#include <dlfcn.h>

#include <cstring>

namespace platform::qt {
namespace {

// The library's entry points this question needs, looked up by name.
struct WaylandClient {
  void* library = nullptr;
  // decltype takes only the types from the header without using the functions, so the program
  // needs no link to the library.
  decltype(&wl_display_connect) connect = nullptr;
  decltype(&wl_display_disconnect) disconnect = nullptr;
  decltype(&wl_display_roundtrip) roundtrip = nullptr;
  decltype(&wl_proxy_marshal_flags) marshalFlags = nullptr;
  decltype(&wl_proxy_get_version) version = nullptr;
  decltype(&wl_proxy_add_listener) addListener = nullptr;
  decltype(&wl_proxy_destroy) destroy = nullptr;
  const wl_interface* registryInterface = nullptr;

  // One missing symbol fails the whole load; the destructor still closes the library.
  bool load() {
    library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    connect = reinterpret_cast<decltype(connect)>(dlsym(library, "wl_display_connect"));
    disconnect = reinterpret_cast<decltype(disconnect)>(dlsym(library, "wl_display_disconnect"));
    roundtrip = reinterpret_cast<decltype(roundtrip)>(dlsym(library, "wl_display_roundtrip"));
    marshalFlags = reinterpret_cast<decltype(marshalFlags)>(dlsym(library, "wl_proxy_marshal_flags"));
    version = reinterpret_cast<decltype(version)>(dlsym(library, "wl_proxy_get_version"));
    addListener = reinterpret_cast<decltype(addListener)>(dlsym(library, "wl_proxy_add_listener"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(library, "wl_proxy_destroy"));
    registryInterface = static_cast<const wl_interface*>(dlsym(library, "wl_registry_interface"));
    return connect && disconnect && roundtrip && marshalFlags && version && addListener && destroy && registryInterface;
  }
  ~WaylandClient() {
    if (library) dlclose(library);
  }
};

// wl_display.get_registry's opcode, and the registry's two events.
constexpr uint32_t kGetRegistry = 1;
// libwayland treats the listener as an array of function pointers indexed by event number, so the
// members must keep the protocol's order: global is 0, globalRemove is 1.
struct RegistryListener {
  void (*global)(void* data, wl_proxy* registry, uint32_t name, const char* interface, uint32_t version);
  void (*globalRemove)(void* data, wl_proxy* registry, uint32_t name);
};

void onGlobal(void* data, wl_proxy*, uint32_t, const char* interface, uint32_t) {
  // The xdg-decoration protocol, and KDE's older one that KWin also offers.
  if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0 ||
      std::strcmp(interface, "org_kde_kwin_server_decoration_manager") == 0)
    *static_cast<bool*>(data) = true;
}
// Has nothing to do, but its slot in the table must not be null.
void onGlobalRemove(void*, wl_proxy*, uint32_t) {}
constexpr RegistryListener kListener{onGlobal, onGlobalRemove};

}  // namespace

bool compositorDrawsWindowFrames(const QByteArray& display) {
  // Declared first so that it is destroyed last: the library stays loaded until after disconnect
  // on every return path.
  WaylandClient wayland;
  if (!wayland.load()) return false;
  wl_display* connection = wayland.connect(display.isEmpty() ? nullptr : display.constData());
  if (!connection) return false;
  auto* displayProxy = reinterpret_cast<wl_proxy*>(connection);
  // The trailing null stands in for the new object's id, which libwayland fills in itself.
  wl_proxy* registry = wayland.marshalFlags(displayProxy, kGetRegistry, wayland.registryInterface,
                                            wayland.version(displayProxy), 0, nullptr);
  bool drawsFrames = false;
  if (registry) {
    // The listener must be in place before the round trip, which is when the events are dispatched
    // and drawsFrames is written.
    wayland.addListener(registry, reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&kListener)),
                        &drawsFrames);
    // After a failed round trip the list may be incomplete, so a flag already set is discarded.
    if (wayland.roundtrip(connection) < 0) drawsFrames = false;
    wayland.destroy(registry);
  }
  wayland.disconnect(connection);
  return drawsFrames;
}

}  // namespace platform::qt
