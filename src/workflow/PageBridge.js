// The program's hand on a workflow page: it numbers the elements that may be bound, applies the
// changes the program sends, and keeps the data of the last form the page submitted.
(function () {
    if (window.kalmedaBridge)
        return;
    const elements = [];
    const edited = new Set();
    let posted = null;

    const serialise = (form) => new URLSearchParams(new FormData(form)).toString();
    document.addEventListener('submit', (event) => { posted = serialise(event.target); }, true);
    const submit = HTMLFormElement.prototype.submit;
    HTMLFormElement.prototype.submit = function () { posted = serialise(this); return submit.call(this); };
    // Fields the user is editing keep the user's text until the program reloads them.
    const mark = (event) => { if (event.target && event.target.form) edited.add(event.target); };
    document.addEventListener('input', mark, true);
    document.addEventListener('change', mark, true);

    // An input field gets its value once, unless the user typed first; a choice list follows the
    // device only while the user is not picking from it.
    const picking = (element) => document.activeElement === element || edited.has(element);
    const apply = {
        0: (e, c) => { e.textContent = c.text; },
        1: (e, c) => { if (!edited.has(e)) e.value = c.text; },
        2: (e, c) => { if (!picking(e)) e.selectedIndex = c.index; },
        3: (e, c) => { e.replaceChildren(...c.options.map((text) => new Option(text, text))); },
        4: (e, c) => { if (c.flag) e.setAttribute('disabled', ''); else e.removeAttribute('disabled'); },
        5: (e, c) => { edited.delete(e); },
    };

    window.kalmedaBridge = {
        scan() {
            elements.length = 0;
            const found = [];
            for (const element of document.querySelectorAll('*')) {
                const read = element.getAttribute('ReadFromDEVICE');
                const field = (element.tagName === 'INPUT' || element.tagName === 'SELECT') && element.form;
                if (read === null && !field)
                    continue;
                found.push({
                    id: elements.length,
                    tag: element.tagName.toLowerCase(),
                    read: read,
                    name: element.getAttribute('name') || '',
                    action: element.form ? (element.form.getAttribute('action') || '') : '',
                    inForm: !!element.form,
                });
                elements.push(element);
            }
            return found;
        },
        apply(changes) {
            for (const change of changes) {
                const element = elements[change.id];
                if (element && apply[change.kind])
                    apply[change.kind](element, change);
            }
            return changes.length;
        },
        take() {
            const data = posted;
            posted = null;
            return data || '';
        },
    };
})();
