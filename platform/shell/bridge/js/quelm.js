// The page interface of the Quelm shell: window.quelm.
//
// quelm.invoke(command, args) sends one call through the bridge and returns
// a promise for its answer. Args are a JSON-serialisable value (normally an
// object of named arguments) or raw bytes (ArrayBuffer, a typed array or a
// DataView). A value that cannot be serialised rejects at once.
//
// The members app, path, event, window, webview and webviewWindow wrap the
// shell's own commands; units converts screen units; testing puts test
// doubles in place of the bridge. resources, image, menu and tray wrap the
// shell's resources: images, menus and tray icons, named by a
// number ("rid") that their objects carry, and that close() frees.
(() => {
  "use strict";
  if (window.quelm !== undefined) return;

  const REQUEST = "quelm-bridge-request";
  const RESPONSE = "quelm-bridge-response";
  const EVENT = "quelm-bridge-event";

  let nextCallId = 1;
  const pendingCalls = new Map();
  const listeners = new Map();

  // Test doubles: a handler in place of the bridge and fake windows, put
  // in by the page's own tests (quelm.testing) so that the page can be
  // tried in a plain browser. While either is in place no call reaches
  // the bridge.
  const testDoubles = (() => {
    let handler = null;
    let fake = null; // { labels, current }
    // The commands that name one window or web view by an optional label:
    // every window command but these, and two of the webview group.
    const aboutNoWindow = ["get_all_windows", "available_monitors", "primary_monitor", "monitor_from_point",
      "cursor_position", "scene_identifier", "activity_name"];
    const namesOne = (command) =>
      (command.startsWith("plugin:window|") && !aboutNoWindow.includes(command.slice("plugin:window|".length))) ||
      command === "plugin:webview|webview_position" || command === "plugin:webview|webview_size";

    function fromFakeWindows(command, args) {
      if (command === "plugin:window|get_all_windows") return { value: fake.labels.slice() };
      if (command === "plugin:webview|get_all_webviews") {
        return { value: fake.labels.map((label) => ({ label, window_label: label })) };
      }
      if (!namesOne(command)) return null;
      if (args === null || typeof args !== "object" || Array.isArray(args) || ArrayBuffer.isView(args)) return null;
      if (args.label === undefined || args.label === null) args.label = fake.current;
      if (!fake.labels.includes(args.label)) {
        const kind = command.startsWith("plugin:webview|") ? "web view" : "window";
        return { error: "Command " + command + ": there is no " + kind + ' "' + args.label + '".' };
      }
      return null;
    }

    return {
      active: () => handler !== null || fake !== null,
      // The handler sees the arguments as the bridge would: a copy of the
      // JSON value, or a Uint8Array of the raw bytes.
      answer(command, request, original) {
        const bytes = bytesOf(original);
        const args = bytes !== null ? new Uint8Array(bytes) : JSON.parse(request).payload;
        const faked = fake !== null ? fromFakeWindows(command, args) : null;
        if (faked !== null) {
          return "error" in faked ? Promise.reject(faked.error) : Promise.resolve(faked.value);
        }
        if (handler === null) {
          return Promise.reject("Command " + command + " has no answer from the test doubles");
        }
        const current = handler;
        return Promise.resolve().then(() => current(command, args));
      },
      replaceBridge(newHandler) {
        if (typeof newHandler !== "function") {
          throw new TypeError("quelm.testing.replaceBridge: the handler must be a function");
        }
        handler = newHandler;
      },
      fakeWindows(labels, current) {
        if (!Array.isArray(labels) || labels.length === 0 || !labels.every((l) => typeof l === "string")) {
          throw new TypeError("quelm.testing.fakeWindows: the labels must be a non-empty array of strings");
        }
        const own = current === undefined ? labels[0] : current;
        if (!labels.includes(own)) {
          throw new TypeError("quelm.testing.fakeWindows: the current window must be one of the labels");
        }
        fake = { labels: labels.slice(), current: own };
      },
      clear() {
        handler = null;
        fake = null;
      },
    };
  })();

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  }

  function base64(bytes) {
    let binary = "";
    const chunk = 0x8000;
    for (let i = 0; i < bytes.length; i += chunk) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
    }
    return btoa(binary);
  }

  // Answers with raw bytes carry them as base64 under "bytes".
  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function encodeRequest(id, command, args) {
    if (typeof command !== "string") {
      throw new TypeError("quelm.invoke: the command name must be a string");
    }
    const bytes = bytesOf(args);
    if (bytes !== null) {
      return JSON.stringify({ id, cmd: command, bytes: base64(bytes) });
    }
    // JSON.stringify throws on cycles and BigInt and gives undefined for
    // functions and symbols; none of them may reach the shell.
    const payload = JSON.stringify(args === undefined ? {} : args);
    if (payload === undefined) {
      throw new TypeError("quelm.invoke: the arguments of " + command + " cannot be serialised");
    }
    return '{"id":' + id + ',"cmd":' + JSON.stringify(command) + ',"payload":' + payload + "}";
  }

  // The relay takes a request by cancelling its event. It cannot while a
  // parent's document.open() has just taken its listeners away: it listens
  // again once the open is over, so the request goes again a little later.
  const SEND_ATTEMPTS = 20;

  function send(id, request, attemptsLeft) {
    listenToBridge();
    const heard = !document.dispatchEvent(new CustomEvent(REQUEST, { detail: request, cancelable: true }));
    if (heard) return;
    if (attemptsLeft > 1) {
      setTimeout(() => send(id, request, attemptsLeft - 1), 0);
      return;
    }
    const call = pendingCalls.get(id);
    pendingCalls.delete(id);
    if (call !== undefined) call.reject("The bridge cannot be reached from this document");
  }

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextCallId++;
      let request;
      try {
        request = encodeRequest(id, command, args);
      } catch (error) {
        reject(error);
        return;
      }
      if (testDoubles.active()) {
        testDoubles.answer(command, request, args).then(resolve, reject);
        return;
      }
      pendingCalls.set(id, { resolve, reject });
      send(id, request, SEND_ATTEMPTS);
    });
  }

  function parsed(event) {
    if (typeof event.detail !== "string") return null;
    try {
      return JSON.parse(event.detail);
    } catch (error) {
      return null;
    }
  }

  function onResponse(event) {
    const reply = parsed(event);
    if (reply === null || typeof reply !== "object") return;
    const call = pendingCalls.get(reply.id);
    if (call === undefined) return;
    pendingCalls.delete(reply.id);
    if (reply.ok === true) call.resolve(typeof reply.bytes === "string" ? fromBase64(reply.bytes) : reply.value);
    else call.reject(reply.error);
  }

  function onEvent(event) {
    const message = parsed(event);
    if (message === null || typeof message !== "object") return;
    const handler = listeners.get(message.id);
    if (handler !== undefined) handler({ event: message.event, id: message.id, payload: message.payload });
  }

  // document.open() takes every listener off the document; adding the same
  // listener again is no change, so this may run as often as it likes.
  function listenToBridge() {
    document.addEventListener(RESPONSE, onResponse);
    document.addEventListener(EVENT, onEvent);
  }
  listenToBridge();
  if (typeof MutationObserver === "function") {
    new MutationObserver(listenToBridge).observe(document, { childList: true });
  }

  // Listens through `register` and answers a function that stops listening.
  // Events emitted after the promise has settled reach the handler.
  function listenWith(register, remove, name, handler) {
    if (typeof handler !== "function") {
      return Promise.reject(new TypeError("quelm: the event handler must be a function"));
    }
    return invoke(register, { event: name }).then((id) => {
      listeners.set(id, handler);
      return () => {
        listeners.delete(id);
        return invoke(remove, { event: name, id });
      };
    });
  }

  const constant = (object) => Object.freeze(object);

  const app = constant({
    name: () => invoke("plugin:app|name"),
    version: () => invoke("plugin:app|version"),
    identifier: () => invoke("plugin:app|identifier"),
    shellVersion: () => invoke("plugin:app|shell_version"),
    bundleType: () => invoke("plugin:app|bundle_type"),
    supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows"),
    listen: (name, handler) =>
      listenWith("plugin:app|register_listener", "plugin:app|remove_listener", name, handler),
  });

  const path = constant({
    basename: (p, ext) => invoke("plugin:path|basename", { path: p, ext }),
    dirname: (p) => invoke("plugin:path|dirname", { path: p }),
    extname: (p) => invoke("plugin:path|extname", { path: p }),
    isAbsolute: (p) => invoke("plugin:path|is_absolute", { path: p }),
    join: (...paths) => invoke("plugin:path|join", { paths }),
    normalize: (p) => invoke("plugin:path|normalize", { path: p }),
    resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
    // directory: "Home", "Download", "Config" or "AppConfig".
    directory: (directory, p) => invoke("plugin:path|resolve_directory", { directory, path: p }),
  });

  const event = constant({
    listen: (name, handler) => listenWith("plugin:event|listen", "plugin:event|unlisten", name, handler),
    emit: (name, payload) => invoke("plugin:event|emit", { event: name, payload }),
    // target: the label of a window or a web view.
    emitTo: (target, name, payload) => invoke("plugin:event|emit_to", { target, event: name, payload }),
  });

  const windowQueries = {
    all: "get_all_windows",
    title: "title",
    isVisible: "is_visible",
    isFocused: "is_focused",
    isMaximized: "is_maximized",
    isMinimized: "is_minimized",
    isFullscreen: "is_fullscreen",
    isResizable: "is_resizable",
    isDecorated: "is_decorated",
    isClosable: "is_closable",
    isMaximizable: "is_maximizable",
    isMinimizable: "is_minimizable",
    isAlwaysOnTop: "is_always_on_top",
    isEnabled: "is_enabled",
    innerSize: "inner_size",
    outerSize: "outer_size",
    innerPosition: "inner_position",
    outerPosition: "outer_position",
    scaleFactor: "scale_factor",
    theme: "theme",
  };
  const windowGroup = {};
  for (const [member, command] of Object.entries(windowQueries)) {
    // Without a label the query is about the caller's own window.
    windowGroup[member] = (label) => invoke("plugin:window|" + command, label === undefined ? {} : { label });
  }

  const resources = constant({
    close: (rid) => invoke("plugin:resources|close", { rid }),
  });

  function withRid(rid, members) {
    return constant({ rid, ...members, close: () => resources.close(rid) });
  }

  function imageObject(rid) {
    return withRid(rid, {
      size: () => invoke("plugin:image|size", { rid }),
      rgba: () => invoke("plugin:image|rgba", { rid }),
    });
  }

  function rawBytes(value, what) {
    const bytes = bytesOf(value);
    if (bytes === null) {
      throw new TypeError("quelm.image: " + what + " must be an ArrayBuffer, a typed array or a DataView");
    }
    return bytes;
  }

  const image = constant({
    // RGBA pixels, four bytes per pixel, row after row.
    fromRgba: (pixels, width, height) =>
      new Promise((resolve) => resolve(base64(rawBytes(pixels, "the pixels"))))
        .then((rgba) => invoke("plugin:image|new", { rgba, width, height }))
        .then(imageObject),
    // An encoded picture: PNG, JPEG, ICO and whatever else the shell reads.
    fromBytes: (bytes) =>
      new Promise((resolve) => resolve(rawBytes(bytes, "the bytes")))
        .then((raw) => invoke("plugin:image|from_bytes", raw))
        .then(imageObject),
    fromPath: (path) => invoke("plugin:image|from_path", { path }).then(imageObject),
  });

  // Clicks on the page's menu items arrive as the application event
  // "menu"; one listener serves every item, and each item's action is
  // kept under its number.
  const menuActions = new Map();
  let menuListener = null;
  function listenToMenus() {
    if (menuListener === null) {
      menuListener = listenWith("plugin:app|register_listener", "plugin:app|remove_listener", "menu", (message) => {
        const payload = message.payload || {};
        const action = menuActions.get(payload.rid);
        if (action !== undefined) action({ rid: payload.rid, id: payload.id, checked: payload.checked });
      }).catch((error) => {
        menuListener = null;
        throw error;
      });
    }
    return menuListener;
  }

  const ridOf = (entry) => (typeof entry === "number" ? entry : entry.rid);
  const menuCall = (command, rid, args) => invoke("plugin:menu|" + command, { rid, ...args });

  function entryOf(described) {
    if (described === null) return null;
    const { rid, id, kind } = described;
    const text = { text: () => menuCall("text", rid) };
    const changeable = {
      setText: (value) => menuCall("set_text", rid, { text: value }),
      isEnabled: () => menuCall("is_enabled", rid),
      setEnabled: (enabled) => menuCall("set_enabled", rid, { enabled }),
    };
    const close = () => {
      menuActions.delete(rid);
      return resources.close(rid);
    };
    let members;
    if (kind === "submenu") {
      members = {
        ...text,
        ...changeable,
        ...listMembers(rid),
        setAsHelpMenuForNSApp: () => menuCall("set_as_help_menu_for_nsapp", rid),
        setAsWindowsMenuForNSApp: () => menuCall("set_as_windows_menu_for_nsapp", rid),
      };
    } else if (kind === "predefined") {
      members = { ...text, isEnabled: () => menuCall("is_enabled", rid) };
    } else {
      members = {
        ...text,
        ...changeable,
        setAccelerator: (accelerator) => menuCall("set_accelerator", rid, { accelerator: accelerator ?? null }),
        setIcon: (icon) => menuCall("set_icon", rid, { icon: icon ? ridOf(icon) : null }),
      };
      if (kind === "check") {
        members.isChecked = () => menuCall("is_checked", rid);
        members.setChecked = (checked) => menuCall("set_checked", rid, { checked });
      }
    }
    return constant({ rid, id, kind, ...members, close });
  }

  function listMembers(rid) {
    const items = (entries) => entries.map(ridOf);
    return {
      append: (...entries) => menuCall("append", rid, { items: items(entries) }),
      prepend: (...entries) => menuCall("prepend", rid, { items: items(entries) }),
      insert: (entries, position) =>
        menuCall("insert", rid, { items: items(Array.isArray(entries) ? entries : [entries]), position }),
      remove: (entry) => menuCall("remove", rid, { item: ridOf(entry) }),
      removeAt: (position) => menuCall("remove_at", rid, { position }).then(entryOf),
      items: () => menuCall("items", rid).then((list) => list.map(entryOf)),
      get: (id) => menuCall("get", rid, { id }).then(entryOf),
      // position: {x, y} in the page's CSS pixels; without it, at the pointer.
      popup: (position) => menuCall("popup", rid, position === undefined ? {} : { position }),
    };
  }

  function menuOf(made) {
    return constant({
      rid: made.rid,
      id: made.id,
      kind: "menu",
      ...listMembers(made.rid),
      setAsAppMenu: () => menuCall("set_as_app_menu", made.rid),
      setAsWindowMenu: () => menuCall("set_as_window_menu", made.rid),
      close: () => resources.close(made.rid),
    });
  }

  // An item that acts: its action is registered before anyone can click it.
  function makeItem(kind, options) {
    const { action, icon, ...rest } = options || {};
    if (action !== undefined && typeof action !== "function") {
      return Promise.reject(new TypeError("quelm.menu: an item's action must be a function"));
    }
    const args = { kind, ...rest };
    if (icon !== undefined) args.icon = ridOf(icon);
    return (action === undefined ? Promise.resolve() : listenToMenus())
      .then(() => invoke("plugin:menu|new", args))
      .then((made) => {
        if (action !== undefined) menuActions.set(made.rid, action);
        return entryOf({ ...made, kind });
      });
  }

  const menu = constant({
    create: (entries = []) => invoke("plugin:menu|new", { kind: "menu", items: entries.map(ridOf) }).then(menuOf),
    createDefault: () => invoke("plugin:menu|create_default").then(menuOf),
    submenu: (text, entries = [], options = {}) =>
      invoke("plugin:menu|new", { kind: "submenu", text, items: entries.map(ridOf), enabled: options.enabled })
        .then((made) => entryOf({ ...made, kind: "submenu" })),
    // options: id, text, enabled, accelerator and action({rid, id, checked})
    item: (options) => makeItem("item", options),
    // as item, with checked
    check: (options) => makeItem("check", options),
    // as item, with icon: an image
    iconItem: (options) => makeItem("icon", options),
    // "separator", "undo", "redo", "cut", "copy", "paste", "select_all",
    // "close_window", "quit", "minimize", "maximize", "fullscreen", "hide", "about"
    predefined: (name, text) =>
      invoke("plugin:menu|new", { kind: "predefined", item: name, text })
        .then((made) => entryOf({ ...made, kind: "predefined" })),
    separator: () => menu.predefined("separator"),
  });

  // Screen units: sizes and positions in physical pixels (the device's)
  // or logical ones (physical divided by the scale factor).
  function finite(value, what) {
    if (typeof value !== "number" || !Number.isFinite(value)) {
      throw new TypeError("quelm.units: " + what + " must be a finite number");
    }
    return value;
  }
  const unitValue = (unit, first, second, a, b) =>
    constant({ unit, [first]: finite(a, first), [second]: finite(b, second) });
  const dimensions = (value) => ("width" in value ? ["width", "height"] : ["x", "y"]);
  function converted(value, scaleFactor, to) {
    if (value === null || typeof value !== "object" || (value.unit !== "physical" && value.unit !== "logical")) {
      throw new TypeError("quelm.units: the value must be a size or a position made by quelm.units");
    }
    if (!(finite(scaleFactor, "the scale factor") > 0)) {
      throw new TypeError("quelm.units: the scale factor must be greater than 0");
    }
    const [first, second] = dimensions(value);
    if (value.unit === to) return value;
    // Physical pixels are whole; logical ones may be fractions.
    const convert = to === "physical" ? (n) => Math.round(n * scaleFactor) : (n) => n / scaleFactor;
    return unitValue(to, first, second, convert(value[first]), convert(value[second]));
  }
  const units = constant({
    physicalSize: (width, height) => unitValue("physical", "width", "height", width, height),
    logicalSize: (width, height) => unitValue("logical", "width", "height", width, height),
    physicalPosition: (x, y) => unitValue("physical", "x", "y", x, y),
    logicalPosition: (x, y) => unitValue("logical", "x", "y", x, y),
    toPhysical: (value, scaleFactor) => converted(value, scaleFactor, "physical"),
    toLogical: (value, scaleFactor) => converted(value, scaleFactor, "logical"),
  });

  // The shell answers sizes and positions in physical pixels.
  const physicalSize = (s) => units.physicalSize(s.width, s.height);
  const physicalPosition = (p) => units.physicalPosition(p.x, p.y);
  const monitor = (m) =>
    m === null
      ? null
      : constant({
          name: m.name,
          position: physicalPosition(m.position),
          size: physicalSize(m.size),
          workArea: m.work_area === null
            ? null
            : constant({ position: physicalPosition(m.work_area.position), size: physicalSize(m.work_area.size) }),
          scaleFactor: m.scale_factor,
        });
  const labelled = (label) => (label === undefined || label === null ? {} : { label });

  Object.assign(windowGroup, {
    monitors: () => invoke("plugin:window|available_monitors").then((list) => list.map(monitor)),
    primaryMonitor: () => invoke("plugin:window|primary_monitor").then(monitor),
    // The monitor the window is on, or null.
    monitorOf: (label) => invoke("plugin:window|current_monitor", labelled(label)).then(monitor),
    // position: physical, or logical with the scale factor to convert it by.
    monitorAt: (position, scaleFactor) => {
      let point;
      try {
        point = position.unit === "logical" ? units.toPhysical(position, scaleFactor) : position;
      } catch (error) {
        return Promise.reject(error);
      }
      return invoke("plugin:window|monitor_from_point", { x: point.x, y: point.y }).then(monitor);
    },
    pointer: () => invoke("plugin:window|cursor_position").then(physicalPosition),
    toggleMaximized: (label) => invoke("plugin:window|internal_toggle_maximize", labelled(label)),
  });

  const webview = constant({
    // [{label, windowLabel}] for every web view.
    all: () => invoke("plugin:webview|get_all_webviews").then((list) =>
      list.map((v) => constant({ label: v.label, windowLabel: v.window_label }))),
    position: (label) => invoke("plugin:webview|webview_position", labelled(label)).then(physicalPosition),
    size: (label) => invoke("plugin:webview|webview_size", labelled(label)).then(physicalSize),
    // Opens or closes the inspector of the caller's own web view; resolves
    // with whether it is open now.
    toggleDevtools: () => invoke("plugin:webview|internal_toggle_devtools"),
  });

  // A window together with the web view in it. The label null stands for
  // the caller's own.
  function webviewWindowOf(windowLabel, webviewLabel) {
    const windowPart = {};
    for (const [member, query] of Object.entries(windowGroup)) {
      if (member !== "all" && member !== "monitors" && member !== "primaryMonitor" && member !== "monitorAt" &&
          member !== "pointer") {
        windowPart[member] = () => query(windowLabel === null ? undefined : windowLabel);
      }
    }
    const webviewPart = {
      position: () => webview.position(webviewLabel === null ? undefined : webviewLabel),
      size: () => webview.size(webviewLabel === null ? undefined : webviewLabel),
    };
    return constant({ label: windowLabel, window: constant(windowPart), webview: constant(webviewPart) });
  }
  const webviewWindow = constant({
    current: () => webviewWindowOf(null, null),
    get: (label) => webviewWindowOf(label, label),
    all: () => webview.all().then((list) => list.map((v) => webviewWindowOf(v.windowLabel, v.label))),
  });

  const testing = constant({
    // handler(command, args) answers every call with a value or a promise;
    // a throw or a rejection rejects the call.
    replaceBridge: (handler) => testDoubles.replaceBridge(handler),
    // labels: the windows (each with a web view of the same label) the
    // window and webview commands know; current: the caller's own.
    fakeWindows: (labels, current) => testDoubles.fakeWindows(labels, current),
    clear: () => testDoubles.clear(),
  });

  // Tray icons on the desktop's status-notifier host. Each icon's events
  // come as one shell event, "quelm://tray", to the page that made it; the
  // handler given at creation receives them.
  const TRAY_EVENT = "quelm://tray";
  const trayHandlers = new Map();
  let trayListening = null;

  function listenToTray() {
    if (trayListening === null) {
      trayListening = event.listen(TRAY_EVENT, ({ payload }) => {
        const handler = payload && trayHandlers.get(payload.rid);
        if (handler !== undefined) handler(Object.freeze({ ...payload }));
      });
      trayListening.catch(() => {
        trayListening = null;
      });
    }
    return trayListening;
  }

  // An image or a menu is passed as its object or its resource number.
  function resourceOf(value, what) {
    if (value === undefined || value === null) return null;
    if (typeof value === "number") return value;
    if (typeof value === "object" && typeof value.rid === "number") return value.rid;
    throw new TypeError("quelm.tray: " + what + " must be a resource or its number");
  }

  function trayCall(command, args) {
    try {
      return invoke("plugin:tray|" + command, args());
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function trayIcon({ rid, id }) {
    const call = (command, args) => trayCall(command, () => ({ rid, ...args() }));
    return constant({
      rid,
      id,
      setIcon: (image) => call("set_icon", () => ({ icon: resourceOf(image, "the icon") })),
      setIconAsTemplate: (asTemplate) => call("set_icon_as_template", () => ({ asTemplate })),
      setIconWithAsTemplate: (image, asTemplate) =>
        call("set_icon_with_as_template", () => ({ icon: resourceOf(image, "the icon"), asTemplate })),
      setMenu: (menu) => call("set_menu", () => ({ menu: resourceOf(menu, "the menu") })),
      setShowMenuOnLeftClick: (onLeftClick) => call("set_show_menu_on_left_click", () => ({ onLeftClick })),
      setTempDirPath: (path) => call("set_temp_dir_path", () => ({ path })),
      setTitle: (title) => call("set_title", () => ({ title })),
      setTooltip: (tooltip) => call("set_tooltip", () => ({ tooltip })),
      setVisible: (visible) => call("set_visible", () => ({ visible })),
      close: () => {
        trayHandlers.delete(rid);
        return resources.close(rid);
      },
    });
  }

  const tray = constant({
    // options: id, icon (an image), menu, tooltip, title, showMenuOnLeftClick,
    // tempDirPath and onEvent (a function that receives the icon's events).
    create: (options = {}) => {
      const { onEvent, ...rest } = options;
      if (onEvent !== undefined && typeof onEvent !== "function") {
        return Promise.reject(new TypeError("quelm.tray: onEvent must be a function"));
      }
      const listening = onEvent === undefined ? Promise.resolve() : listenToTray();
      return listening
        .then(() =>
          trayCall("new", () => ({ ...rest, icon: resourceOf(rest.icon, "the icon"), menu: resourceOf(rest.menu, "the menu") })),
        )
        .then((made) => {
          if (onEvent !== undefined) trayHandlers.set(made.rid, onEvent);
          return trayIcon(made);
        });
    },
    getById: (id) => invoke("plugin:tray|get_by_id", { id }).then((found) => (found === null ? null : trayIcon(found))),
    // Resolves whether there was such an icon.
    removeById: (id) =>
      invoke("plugin:tray|remove_by_id", { id }).then((rid) => {
        if (rid !== null) trayHandlers.delete(rid);
        return rid !== null;
      }),
  });

  const quelm = {};
  for (const [name, value] of Object.entries({
    invoke, app, path, event, window: constant(windowGroup), units, webview, webviewWindow, testing,
    resources, image, menu, tray,
  })) {
    Object.defineProperty(quelm, name, { value, enumerable: true });
  }
  Object.defineProperty(window, "quelm", { value: quelm, enumerable: true });
})();
