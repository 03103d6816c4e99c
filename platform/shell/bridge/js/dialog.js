// Adds quelm.dialog: the dialog commands as the page would call them.
// Whether a call goes through is the access list's decision alone.
(() => {
  "use strict";
  const quelm = window.quelm;
  if (quelm === undefined || quelm.dialog !== undefined) return;
  const invoke = quelm.invoke;
  const message = (kind) => (text, options) =>
    invoke("plugin:dialog|message", Object.assign({}, options, { message: String(text), kind }));
  const dialog = Object.freeze({
    open: (options) => invoke("plugin:dialog|open", { options: options === undefined ? {} : options }),
    save: (options) => invoke("plugin:dialog|save", { options: options === undefined ? {} : options }),
    message: message("message"),
    ask: message("ask"),
    confirm: message("confirm"),
  });
  Object.defineProperty(quelm, "dialog", { value: dialog, enumerable: true });
})();
